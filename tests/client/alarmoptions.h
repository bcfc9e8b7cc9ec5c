#pragma once

#include "common/options/kyoptionsform.h"

// The options that pop a camera up and ring the bell for an alarm input.
inline void ringOnAlarmInputs(KYOptionsForm &form)
{
    form.alarmPopupOn = true;
    form.alarmPopupOff = false;
    form.alarmSensor = true;
    form.alarmBuzzerOn = true;
    form.alarmBuzzerOff = false;
}
