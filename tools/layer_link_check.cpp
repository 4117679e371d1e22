// The main of a layer's link check: the layer's whole library is linked beside this with only
// the layers it names, so that a call into a layer above it is an undefined symbol.
int main() {
    return 0;
}
