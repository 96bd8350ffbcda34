#include <cstdio>

int main(int argc, char** argv)
{
    std::fprintf(stderr, "zumi: the application's screens are not built yet.\n");
    return 1;
}
