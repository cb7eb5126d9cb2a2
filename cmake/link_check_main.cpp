// The entry point of the layers' link checks (cmake/core/CMakeLists.txt):
// linking is the check; the program is never run.
int main() { return 0; }
