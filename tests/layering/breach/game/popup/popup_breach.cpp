// A breach the layering check must catch: a popup reading the state dump.
#include "game/dump/state_dump.h"
