// fonbuild: rebuilds the trashcan phone list from TAG's user file. Takes no arguments.
#include "fonbuild/list_builder.h"
#include "platform/console.h"
#include "platform/exit.h"

int main() {
    AttachLocalScreen();
    return RunProgram([] { RunListBuilder(); });
}
