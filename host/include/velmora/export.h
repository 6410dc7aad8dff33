#pragma once

// Symbols of the SDK library pluginsdk that plug-ins and the host link against.
#define VELMORA_SDK_API __attribute__((visibility("default")))
