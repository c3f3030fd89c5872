/*
 * Every input to the readout goes through refresh: the echo checkbox, a relayed display message
 * and each processed second. Refresh writes the text from the echo or from the rates, then emits
 * changed.
 */
#include "modules/datalog/core/readout.h"

#include "modules/framework/core/module.h"

namespace modules::datalog {

Readout::Readout(framework::Module& module) : module_(module) {}

void Readout::setEcho(bool checked) {
  echo_ = checked;
  refresh(module_.rates(), module_.displayUnit());
}

void Readout::takeDisplay(const DisplayEcho& display) {
  display_ = display;
  // The units are taken even with the echo off, so the label is current before the echo turns on.
  echoUnits_ = display.units;
  refresh(module_.rates(), module_.displayUnit());
}

void Readout::processSecond(const framework::Second& second) { refresh(second.rates, second.displayUnit); }

void Readout::refresh(const framework::Rates& rates, int unit) {
  if (echo_) {
    text_ = display_.value;
    echoUnits_ = display_.units;
  } else if (framework::isUnit(unit)) {
    text_ = readoutText(rates.in(unit), unit);
  }
  // With no unit selected the readout keeps what it showed.
  emit changed();
}

}  // namespace modules::datalog
