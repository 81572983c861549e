// A breach the layering check must catch: the aim reaching the level rules.
#include "game/game/game.h"
