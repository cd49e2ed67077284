/*
 * Runs the desk that admindesk() describes and returns its exit code.
 */
#include "desk.h"

int main(int argc, char** argv)
{
    return his::desk::run(argc, argv, his::desk::admindesk());
}
