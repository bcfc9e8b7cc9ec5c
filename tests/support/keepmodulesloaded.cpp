// Linked into the tests that load the web engine: no shared object is
// unloaded before the process ends. The engine's graphics probe loads and
// unloads driver modules (Mesa's DRI driver and what it pulls in); memory
// that such a module still reaches from its own globals would look leaked
// once the module is gone, reported against an "<unknown module>" that no
// suppression can name. With the modules kept, the leak check still sees
// every block our own code loses.
#include <dlfcn.h>

extern "C" int dlclose(void *)
{
    return 0;
}
