// The engine thread and the one-slot command channel that carries internal lines to it.
#pragma once

#include "board/position.h"

// Called by long work on the engine thread: runs a command that waits in the channel.
void engine_poll(Position& pos);
