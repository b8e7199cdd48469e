// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor for a MODBUS RTU master on a serial line: libmodbus reading one holding register,
 * back to back, as fast as the device answers. Built and run by bench/cli_bench.sh.
 *
 *     modbus_read_loop DEVICE BAUD COUNT
 *
 * Prints "reads N failures F seconds S" for the loop alone (opening the port not counted). */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_seconds(void) {
  struct timespec moment;
  clock_gettime(CLOCK_MONOTONIC, &moment);
  return (double)moment.tv_sec + (double)moment.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DEVICE BAUD COUNT\n", argv[0]);
    return 2;
  }
  const int count = atoi(argv[3]);
  modbus_t *context = modbus_new_rtu(argv[1], atoi(argv[2]), 'N', 8, 1);
  if (context == NULL || modbus_set_slave(context, 1) == -1 || modbus_connect(context) == -1) {
    fprintf(stderr, "cannot open %s: %s\n", argv[1], modbus_strerror(errno));
    return 3;
  }
  modbus_set_response_timeout(context, 1, 0);
  int failures = 0;
  const double start = now_seconds();
  for (int i = 0; i < count; ++i) {
    uint16_t value = 0;
    if (modbus_read_registers(context, 0, 1, &value) != 1)
      ++failures;
  }
  const double seconds = now_seconds() - start;
  printf("reads %d failures %d seconds %.6f\n", count, failures, seconds);
  modbus_close(context);
  modbus_free(context);
  return failures == 0 ? 0 : 1;
}
