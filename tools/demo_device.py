# SPDX-License-Identifier: GPL-3.0-or-later
"""A MODBUS RTU demo device for a first try of Telvaro without hardware (run by demo-device.sh).

    demo_device.py tcp PORT     RTU frames over TCP, listening on 127.0.0.1:PORT
    demo_device.py pty PATH     RTU frames on the serial device PATH (one end of a pty pair)

Station 1 answers; other stations stay silent, as on a real bus. Its registers:

    holding 0      a counter, one up every second
    holding 1, 2   a temperature as a float, high word first (ABCD), drifting around 21.5
    holding 3      1234, for writing and reading back
    input 0, 1     the same temperature as a float, low word first (CDAB)
    coils 0 to 7   0 blinks every second; 2 and 5 are on

Prints "READY" once it serves, then runs until it is stopped.
"""
import asyncio
import logging
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures"))

from modbus_device import open_pty  # noqa: E402  (also lets pymodbus load without pyserial)
from pymodbus.datastore import (  # noqa: E402
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer  # noqa: E402
from pymodbus.server import async_io  # noqa: E402

HOLDING, INPUT, COILS = 3, 4, 1

# A client that goes away is normal here; pymodbus would report each one as an error.
logging.getLogger("pymodbus").setLevel(logging.CRITICAL)


def float_words(value):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    return high, low


def make_station():
    return ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, [0, 0, 0, 1234]),
        ir=ModbusSequentialDataBlock(0, [0, 0]),
        co=ModbusSequentialDataBlock(0, [0, 0, 1, 0, 0, 1, 0, 0]),
        di=ModbusSequentialDataBlock(0, [0] * 8),
        zero_mode=True,
    )


async def tick(station):
    """Moves the counter, the temperature and the blinking coil once a second."""
    count = 0
    while True:
        temperature = round(21.5 + 2.0 * math.sin(count / 10.0), 2)
        high, low = float_words(temperature)
        station.setValues(HOLDING, 0, [count % 65536, high, low])
        station.setValues(INPUT, 0, [low, high])
        station.setValues(COILS, 0, [count % 2])
        count += 1
        await asyncio.sleep(1.0)


async def serve_tcp(port):
    station = make_station()
    server = async_io.ModbusTcpServer(
        ModbusServerContext(slaves={1: station}, single=False),
        framer=ModbusRtuFramer,
        address=("127.0.0.1", port),
        ignore_missing_slaves=True,
    )
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    ticking = asyncio.create_task(tick(station))
    print("READY", flush=True)
    await asyncio.gather(serving, ticking)


async def serve_pty(path):
    station = make_station()
    async_io.create_serial_connection = open_pty
    server = async_io.ModbusSerialServer(
        ModbusServerContext(slaves={1: station}, single=False),
        framer=ModbusRtuFramer,
        port=path,
        ignore_missing_slaves=True,
    )
    await server.start()
    print("READY", flush=True)
    await tick(station)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "tcp" and sys.argv[2].isdigit():
        asyncio.run(serve_tcp(int(sys.argv[2])))
    elif len(sys.argv) == 3 and sys.argv[1] == "pty":
        asyncio.run(serve_pty(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
