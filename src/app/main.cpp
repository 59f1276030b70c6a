#include "app/Application.h"

int main(int argc, char **argv)
{
    sv::Application application;
    return application.run(argc, argv);
}
