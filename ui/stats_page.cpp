/*
 * Draws the Stats section of the settings page. A chooser stores the games-to-track setting in
 * steps of 5, three lines show averages read from the plug-in's members, and a table lists the
 * newest games. The chooser's entry and the highlighted row live in the globals declared in
 * page_state.h, so they outlast the page being hidden but not a reload. Both drawing methods cap
 * the games shown with trackedGameCount.
 */
#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "plugin/Quellix.h"
#include "ui/page_state.h"

std::int32_t gamesChoiceIndex = 0;
bool gamesChoiceLinedUp = false;
std::int32_t selectedGameRow = -1;

namespace {

constexpr const char* kGamesChoices[] = {"5", "10", "15", "20", "25"};
constexpr std::int32_t kGamesChoiceCount = static_cast<std::int32_t>(std::size(kGamesChoices));

// How many of the newest games the averages and the table cover.
std::size_t trackedGameCount(std::size_t historySize, std::int32_t gamesToTrack) {
    // A zero or negative count shows nothing; tracking 20 with 8 games held gives 8.
    const std::size_t tracked = gamesToTrack > 0 ? static_cast<std::size_t>(gamesToTrack) : 0;
    return std::min(historySize, tracked);
}

}  // namespace

void Quellix::drawStatsSummary() {
    CVarWrapper gamesSetting = cvarManagerPtr->getCvar("amountOfGamesToTrack");
    if (!gamesSetting) {
        return;
    }
    // The chooser opens on the stored setting's entry rather than always on "5";
    // from then on it follows only what the user picks.
    if (!gamesChoiceLinedUp) {
        gamesChoiceLinedUp = true;
        // Maps the stored count onto the five entries: 15 gives index 2, 12 rounds down to 10 at
        // index 1, and 0 or 100 are held at the first or last entry.
        gamesChoiceIndex = std::clamp(gamesSetting.getIntValue() / 5 - 1, 0, kGamesChoiceCount - 1);
    }

    if (ImGui::BeginCombo("Amount Of Previous Games", kGamesChoices[gamesChoiceIndex], ImGuiComboFlags_None)) {
        for (std::int32_t i = 0; i < kGamesChoiceCount; ++i) {
            const bool isCurrent = i == gamesChoiceIndex;
            if (ImGui::Selectable(kGamesChoices[i], isCurrent)) {
                gamesChoiceIndex = i;
                // Entry i stores 5*(i+1), so picking "20" (index 3) writes 20.
                gamesSetting.setValue(5 * (i + 1));
            }
            if (isCurrent) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }

    const int tracked = static_cast<int>(trackedGameCount(gameHistory.size(), gamesToTrack));
    ImGui::Text("Averages From Past %i Games - Boost Used: %f - Big Pads: %i - Small Pads: %i", tracked,
                overallAverages.boostUsed, overallAverages.bigPads, overallAverages.smallPads);
    ImGui::Separator();
    ImGui::Text("Averages From Wins - Games %i - Boost Used: %f - Big Pads: %i - Small Pads: %i", winCount,
                winAverages.boostUsed, winAverages.bigPads, winAverages.smallPads);
    ImGui::Separator();
    ImGui::Text("Averages From Losses Games %i - Boost Used: %f - Big Pads: %i - Small Pads: %i", lossCount,
                lossAverages.boostUsed, lossAverages.bigPads, lossAverages.smallPads);
}

void Quellix::drawFullStats(GameHistory history) {
    // TreePop at the end may only run when TreeNode opened the node, hence the early return.
    if (!ImGui::TreeNode("Full Stats")) {
        return;
    }
    // Each row below must advance exactly five columns to stay under its heading.
    ImGui::Columns(5, "mycolumns", true);
    ImGui::Separator();
    ImGui::Text("Game (Recent -> Least Recent)");
    ImGui::NextColumn();
    ImGui::Text("Game Result");
    ImGui::NextColumn();
    ImGui::Text("Total Boost Used");
    ImGui::NextColumn();
    ImGui::Text("Big Pads");
    ImGui::NextColumn();
    ImGui::Text("Small Pads");
    ImGui::NextColumn();
    ImGui::Separator();

    // Newest first: each row takes the game at the back and then drops it.
    const std::size_t rows = trackedGameCount(history.size(), gamesToTrack);
    // rows never exceeds history.size(), so back() and pop_back() never meet an empty history; row
    // 0 is the newest game, labelled 1.
    for (std::size_t row = 0; row < rows; ++row) {
        const GameRecord& game = history.back();
        const auto rowIndex = static_cast<std::int32_t>(row);
        char label[16];
        std::snprintf(label, sizeof label, "%d", rowIndex + 1);
        // The label is the row number, unique within the table, and the highlight spans the whole
        // row.
        if (ImGui::Selectable(label, selectedGameRow == rowIndex, ImGuiSelectableFlags_SpanAllColumns)) {
            selectedGameRow = rowIndex;
        }
        ImGui::NextColumn();
        // Any result other than 'W' is shown as a loss.
        ImGui::Text("%s", game.result == 'W' ? "Win" : "Loss");
        ImGui::NextColumn();
        ImGui::Text("%f", game.boostUsed);
        ImGui::NextColumn();
        ImGui::Text("%i", game.bigPads);
        ImGui::NextColumn();
        ImGui::Text("%i", game.smallPads);
        ImGui::NextColumn();
        ImGui::Separator();
        history.pop_back();
    }
    ImGui::Columns(1);
    ImGui::TreePop();
}
