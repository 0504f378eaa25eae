/* nauty's tree generator (its source as Debian's libnauty2-dev ships it), called as a function:
   its C interface, for the C++ wrapper in library/tree_generator.hpp alone. */
#ifndef NOLONE_TREE_GENERATOR_UNIT_H
#define NOLONE_TREE_GENERATOR_UNIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Told each tree as the generator makes it: parents[1..n] its parent array (parents[1] = 0),
   valid until it returns. Returns 0 to go on, anything else to stop the generator there. */
typedef int (*nolone_tree_sink)(void* context, const int* parents, int n);

/* Runs the generator on the command line argv[0..argc - 1], whose every argument the caller has
   checked, since the generator ends the process at a bad one; each tree goes to `sink`.
   Returns 0 when the generator made every tree, 1 when the sink stopped it; either way
   *generated is the trees it made and the generator is ready for the next run. Not reentrant:
   one run to a process at a time, which the caller ensures. */
int nolone_generate_trees(int argc, char** argv, nolone_tree_sink sink, void* context, unsigned long long* generated);

#ifdef __cplusplus
}
#endif

#endif
