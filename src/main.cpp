// The engine's entry: the front end set up, the engine started, then the input loop until the
// interface's input ends, or the commands of the command line in its place.
#include "frame/startup.h"
#include "protocol/input.h"

// The front end's state comes first, the engine thread reads it from its start. Commands given
// on the command line take the place of the input.
int main(int argc, char** argv) {
    frontend_init();
    engine_start(argc, argv);
    const std::span<const std::string> commands = startup_commands();
    int status = EXIT_DONE;
    if (commands.empty())
        input_loop();
    else
        status = run_command_lines(commands);
    engine_finish(status);
}
