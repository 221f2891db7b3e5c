/*
 * Entry point: hands the arguments to CVantrelApp and returns its exit status.
 */
#include "VantrelApp.h"

int main(int argc, char** argv)
{
    CVantrelApp app;
    return app.Run(argc, argv);
}
