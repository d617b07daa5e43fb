// Placeholder until the engine core lands.
#include "engine/core/KEngine.h"
