/*
 * Maps baud index 0..4 to its rate; any other index gives 38400.
 */
#include "platform/SerialPort.h"

int BaudRateOf(int baudIndex)
{
    static const int kRates[] = {9600, 19200, 38400, 57600, 115200};
    return (baudIndex >= 0 && baudIndex <= 4) ? kRates[baudIndex] : 38400;
}
