#include "vexa/core/platform/direct_process_spawner.h"

#include <QCoroTask>

#include "vexa/core/platform/child_run.h"

namespace vexa {

QCoro::Task<SpawnResult> DirectProcessSpawner::run(QString executable, QStringList arguments,
                                                   SpawnOptions options) {
  OneShot<SpawnResult> result;
  // Lambdas and requests are bound to locals: g++ 12 mishandles capturing temporaries in
  // coroutines.
  auto complete = [result](SpawnResult value) mutable { result.complete(std::move(value)); };
  const SpawnRequest request =
      makeSpawnRequest(0, std::move(executable), std::move(arguments), options);
  ChildRun::start(clock_, request, std::move(options.errorOutput), options.stop, nullptr,
                  std::move(complete));
  co_return co_await result;
}

OneShot<> DirectProcessSpawner::close() { return closed_; }

}  // namespace vexa
