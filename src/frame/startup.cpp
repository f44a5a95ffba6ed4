#include "frame/startup.h"

int velkor_main(int, char**) { return 1; }
