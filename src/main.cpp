#include "analysis/dialogue.h"

int main(int argc, char** argv) { dft::runDialogue(argc, argv); }
