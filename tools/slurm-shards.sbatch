#!/bin/bash
#SBATCH --job-name=deopt-shards
#SBATCH --array=0-2
#SBATCH --cpus-per-task=1
# One shard of a deopt experiment per array task. Task i runs the seeds
# SEED + i*RUNS .. SEED + (i+1)*RUNS - 1 and writes shard-i.csv in the job's
# working directory; once the array is done, `deopt merge shard-*.csv` prints
# the report of all those runs exactly as one run over all the seeds prints it.
#   the array       the shards: sbatch --array=0-9 for ten
#   DEOPT           the program (default build/deopt, from the working directory)
#   DEOPT_RUNS      runs per shard (default 10)
#   DEOPT_SEED      the first seed of shard 0 (default 1)
#   arguments       given to deopt as they are: --suite, --problem rastrigin, ...
set -euo pipefail

deopt=${DEOPT:-build/deopt}
runs=${DEOPT_RUNS:-10}
seed=$((${DEOPT_SEED:-1} + SLURM_ARRAY_TASK_ID * runs))
shard=shard-$SLURM_ARRAY_TASK_ID.csv

# Written aside and renamed when complete, so that a failed task leaves no shard
# for a merge to take as whole.
"$deopt" "$@" --runs "$runs" --seed "$seed" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --format csv > "$shard.part"
mv "$shard.part" "$shard"
