/* nauty's tree generator compiled as a function of this library: its source, found by the build
   (NOLONE_GENTREEG_SOURCE), included here with its entry point and output routine renamed, so
   that no copy of it is kept here and its file-scope state is in reach to be reset.

   The generator keeps its whole state in file-scope variables and calls its output routine,
   OUTPROC(FILE*, int* par, int n), with no pointer of the caller's: so the sink and its context
   are file-scope too, set for the length of one run. A sink that asks to stop is left by longjmp
   out of the output routine, through the generator's recursion, which holds no resource (only
   C frames lie between setjmp and longjmp: the sink returns before), and every file-scope
   variable is reset before each run, as at the process's start, since a run left in its middle
   leaves them as they stood. */
#include "library/tree_generator_unit.h"

#include <setjmp.h>
#include <string.h>

#define GENTREEG_MAIN nolone_gentreeg_main
#define OUTPROC nolone_gentreeg_output
/* The generator's two names of external linkage, kept out of the way of any other program's. */
#define outproc nolone_gentreeg_outproc
#define WritePar nolone_gentreeg_write_parents

#include NOLONE_GENTREEG_SOURCE

static nolone_tree_sink current_sink;
static void* current_context;
static jmp_buf stop_run;

void nolone_gentreeg_output(FILE* file, int parents[], int n) {
  (void)file;
  if (current_sink(current_context, parents, n) != 0) {
    longjmp(stop_run, 1);
  }
}

/* Every file-scope variable of the generator as the process started with it: zero. */
static void reset_generator(void) {
  memset(par, 0, sizeof par);
  memset(chi, 0, sizeof chi);
  memset(nextp, 0, sizeof nextp);
  memset(rChi, 0, sizeof rChi);
  memset(outstring, 0, sizeof outstring);
  maxchild = 0;
  ub = 0;
  nout = 0;
  outfile = NULL;
  splitlevel = 0;
  splitcount = 0;
  mod = 0;
  res = 0;
  irred = FALSE;
  nv = 0;
  mindiam = 0;
  maxdeg = 0;
  maxdiam = 0;
  outproc = NULL;
}

int nolone_generate_trees(int argc, char** argv, nolone_tree_sink sink, void* context, unsigned long long* generated) {
  volatile int stopped = 0;
  reset_generator();
  current_sink = sink;
  current_context = context;
  if (setjmp(stop_run) == 0) {
    nolone_gentreeg_main(argc, argv);
  } else {
    stopped = 1;
  }
  *generated = (unsigned long long)nout;
  current_sink = NULL;
  current_context = NULL;
  return stopped;
}
