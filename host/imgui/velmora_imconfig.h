#pragma once

// Dear ImGui as the Velmora SDK builds it where the system has no package of
// it (Windows: Debian's sources of 1.86, compiled by the SDK). Every copy of
// Dear ImGui in one process (the host's, each plug-in's) is built with this
// configuration, so that they agree on the one context they share.
//
// The log's file handle (ImFileHandle) is the SDK's own stream: a file that
// ImFileOpen opened, or a pair of functions of the host's. The host reads a
// settings page's items from what each widget writes to the log: a plug-in's
// copy of Dear ImGui writes into the host's functions through it.

#define IMGUI_DISABLE_WIN32_FUNCTIONS         // no clipboard or IME: no USER32 import
#define IMGUI_DISABLE_DEFAULT_FILE_FUNCTIONS  // the files below instead of FILE*

struct VelmoraImFile {
    void* file;  // the C library's FILE of a file that ImFileOpen opened; null for functions
    void* context;
    // Each write, whole, as it happens; the number of bytes taken.
    unsigned long long (*write)(void* context, const void* data, unsigned long long size);
    // Called once, when Dear ImGui closes the stream; its owner frees it then.
    void (*close)(void* context);
};
typedef VelmoraImFile* ImFileHandle;

// Dear ImGui's file functions for that handle (velmora_imfile.cpp). File names are UTF-8.
ImFileHandle ImFileOpen(const char* filename, const char* mode);
bool ImFileClose(ImFileHandle file);
unsigned long long ImFileGetSize(ImFileHandle file);
unsigned long long ImFileRead(void* data, unsigned long long size, unsigned long long count, ImFileHandle file);
unsigned long long ImFileWrite(const void* data, unsigned long long size, unsigned long long count, ImFileHandle file);
