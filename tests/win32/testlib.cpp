// A library for the loading tests: one export that says where it came from.
extern "C" __attribute__((visibility("default"))) int TestLibAnswer()
{
    return 42;
}
