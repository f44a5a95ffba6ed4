#include "frame/channel.h"

void engine_poll(Position&) {}
