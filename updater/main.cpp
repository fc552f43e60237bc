/*
 * Hands the process's arguments to runUpdater and returns its status.
 */
#include "UpdaterEntry.h"

int main(int argc, char** argv)
{
    return runUpdater(argc, argv);
}
