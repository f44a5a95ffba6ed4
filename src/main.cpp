#include "frame/startup.h"

int main(int argc, char** argv) { velkor_main(argc, argv); }
