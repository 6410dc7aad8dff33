/*
 * Registers the plug-in's console variables with their defaults, and gives four of them a change
 * callback that copies the new value into a Quellix member.
 */
#include "plugin/Quellix.h"

void Quellix::registerSettings() {
    // The overlay position, scale and cool_distance variables get no callback here, so no member
    // mirrors their values.
    cvarManagerPtr->registerCvar("overlayXPosition", "1300", "Set the postion of the overlay on the x axis", true,
                                 false, 0.0f, false, 0.0f, true);
    cvarManagerPtr->registerCvar("overlayYPosition", "900", "Set the position of the overlay on the y axis", true,
                                 false, 0.0f, false, 0.0f, true);
    cvarManagerPtr->registerCvar("overlayScale", "2", "Sets the scale of the overlay", true, false, 0.0f, false,
                                 0.0f, true);
    cvarManagerPtr->registerCvar("cool_distance", "200.0", "Distance to place the ball above", true, false, 0.0f,
                                 false, 0.0f, true);

    // This is the only ranged variable, registered with a minimum of 5 and a maximum of 25; a
    // change also reruns refreshAverages after updating gamesToTrack.
    cvarManagerPtr
        ->registerCvar("amountOfGamesToTrack", "5", "How many games to track", true, true, 5.0f, true, 25.0f, true)
        .addOnValueChanged([this](const std::string&, CVarWrapper cvar) {
            gamesToTrack = cvar.getIntValue();
            refreshAverages();
        });
    // The three display flags start false in the class, matching these "0" defaults, and each
    // callback sets its flag from the variable's boolean value.
    cvarManagerPtr->registerCvar("render_Enable", "0", "Enables on screen stats", true, false, 0.0f, false, 0.0f, true)
        .addOnValueChanged([this](const std::string&, CVarWrapper cvar) { renderEnabled = cvar.getBoolValue(); });
    cvarManagerPtr
        ->registerCvar("boostStats_Enable", "0", "Enables on screen Boost stats", true, false, 0.0f, false, 0.0f, true)
        .addOnValueChanged([this](const std::string&, CVarWrapper cvar) { boostStatsEnabled = cvar.getBoolValue(); });
    cvarManagerPtr
        ->registerCvar("padStats_Enable", "0", "Enables on screen Boost Pad stats", true, false, 0.0f, false, 0.0f,
                       true)
        .addOnValueChanged([this](const std::string&, CVarWrapper cvar) { padStatsEnabled = cvar.getBoolValue(); });
}
