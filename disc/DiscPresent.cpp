// Whether a disc is in the drive, asked of the open device directly.

#include "main_window/Unit1.h"
#include "mmsystem/Mci.h"

bool TForm1::DiscPresent() {
  MCI_STATUS_PARMS StatusParms;
  StatusParms.dwItem = MCI_STATUS_MEDIA_PRESENT;
  StatusParms.dwReturn = 0;
  const MCIERROR Result = mciSendCommandA(MediaPlayer1->DeviceID, MCI_STATUS,
                                          MCI_WAIT | MCI_STATUS_ITEM,
                                          reinterpret_cast<DWORD_PTR>(&StatusParms));
  return Result == 0 && StatusParms.dwReturn != 0;
}
