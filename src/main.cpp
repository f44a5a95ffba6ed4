// The engine's entry: the front end set up, the engine started, then the input loop until the
// interface's input ends.
#include "frame/startup.h"
#include "protocol/input.h"

// The front end's state comes first, the engine thread reads it from its start; the process
// ends with status 1 either way.
int main(int argc, char** argv) {
    frontend_init();
    engine_start(argc, argv);
    input_loop();
    engine_finish();
}
