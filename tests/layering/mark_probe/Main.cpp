// The probe program's entry: nothing of the framework.
int main()
{
    return 0;
}
