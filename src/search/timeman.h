// Time control and the allotment of thinking time.
#pragma once

#include "board/position.h"

// Sets time_up once the search has used its time.
void time_check(Position& pos);
