#include "frame/startup.h"

int main(int argc, char** argv) { return velkor_main(argc, argv); }
