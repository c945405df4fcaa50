// Zarn's entry: hands the command line to the run and ends with its exit code.
#include "app/start_up.h"

int main(int argc, char** argv) { return app::StartUp(argc, argv); }
