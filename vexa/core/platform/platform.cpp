#include "vexa/core/platform/platform.h"
