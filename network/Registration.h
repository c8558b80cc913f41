// Registration of the model with the kit: every module type under its name,
// with its interface (parameters and gates in declaration order), and the
// network type "ZorvinNet".
//
// registerAll() must run before the first network is set up; calling it
// again changes nothing.
#ifndef ZORVIN_NETWORK_REGISTRATION_H_
#define ZORVIN_NETWORK_REGISTRATION_H_

namespace network {

void registerAll();

}  // namespace network

#endif  // ZORVIN_NETWORK_REGISTRATION_H_
