/* The start-up reference: a static C program that does nothing. */
int main(void) { return 0; }
