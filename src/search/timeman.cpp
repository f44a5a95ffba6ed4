#include "search/timeman.h"

void time_check(Position&) {}
