// Runs inside the Node build before main(): the process's environment is the program's (its
// data folder defaults and NITRO_ASSETS), and the command line is the process's.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  for (var key in process.env) ENV[key] = process.env[key];
}]);
