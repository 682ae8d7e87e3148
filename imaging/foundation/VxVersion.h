#pragma once

#define VX_VERSION_MAJOR 0
#define VX_VERSION_MINOR 1
#define VX_VERSION_PATCH 0
#define VX_VERSION_STRING "0.1.0"
