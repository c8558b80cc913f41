// The interfaces of the model's module types: every type's parameters and
// gates in declaration order, as registerAll() registers them.  Tests that
// register a module class of the model under a name of their own use these
// same tables, so a module always meets the interface it is built for.
//
// Every parameter may hold a constant or an expression and is read as a
// number (kit::NUMERIC), and starts as input; the builds assign all but the
// six that the configuration supplies.
#ifndef ZORVIN_NETWORK_MODULEINTERFACES_H_
#define ZORVIN_NETWORK_MODULEINTERFACES_H_

#include "kit/Gate.h"
#include "kit/ModuleType.h"
#include "kit/Param.h"

namespace network {

namespace interface_tables {

using kit::NUMERIC;
constexpr kit::Gate::Type IN = kit::Gate::INPUT;
constexpr kit::Gate::Type OUT = kit::Gate::OUTPUT;

inline constexpr kit::ParamDecl NETWORK_PARAMS[] = {{"numNodes", NUMERIC}, {"pError", NUMERIC}};

inline constexpr kit::ParamDecl NODE_PARAMS[] = {{"npriobits", NUMERIC}, {"actTimeDG", NUMERIC},
                                                 {"px", NUMERIC},        {"py", NUMERIC},
                                                 {"numGen", NUMERIC},    {"pCarrierError", NUMERIC}};
inline constexpr kit::GateDecl NODE_GATES[] = {{"in", IN}, {"out", OUT}};

inline constexpr kit::ParamDecl STREAM_PARAMS[] = {{"t", NUMERIC},
                                                   {"prio", NUMERIC},
                                                   {"dataLen", NUMERIC},
                                                   {"actTime", NUMERIC}};
inline constexpr kit::GateDecl STREAM_GATES[] = {{"out", OUT}};

inline constexpr kit::ParamDecl MAC_PARAMS[] = {{"epsilon", NUMERIC}, {"npriobits", NUMERIC}};
inline constexpr kit::GateDecl MAC_GATES[] = {{"from_dg", IN, true}, {"from_radio", IN}, {"to_radio", OUT}};

inline constexpr kit::GateDecl RADIO_GATES[] = {{"from_mac", IN}, {"to_mac", OUT}, {"from_air", IN}, {"to_air", OUT}};

inline constexpr kit::ParamDecl AIR_PARAMS[] = {{"alfa", NUMERIC}, {"pError", NUMERIC}};
inline constexpr kit::GateDecl AIR_GATES[] = {{"from_radio", IN}, {"to_radio", OUT}, {"in", IN}, {"out", OUT}};

inline constexpr kit::ParamDecl POSITION_PARAMS[] = {{"min_px", NUMERIC},
                                                     {"min_py", NUMERIC},
                                                     {"max_px", NUMERIC},
                                                     {"max_py", NUMERIC}};

}  // namespace interface_tables

inline constexpr kit::InterfaceDecl NETWORK_INTERFACE{interface_tables::NETWORK_PARAMS, {}};
inline constexpr kit::InterfaceDecl NODE_INTERFACE{interface_tables::NODE_PARAMS, interface_tables::NODE_GATES};
inline constexpr kit::InterfaceDecl STREAM_INTERFACE{interface_tables::STREAM_PARAMS, interface_tables::STREAM_GATES};
inline constexpr kit::InterfaceDecl MAC_INTERFACE{interface_tables::MAC_PARAMS, interface_tables::MAC_GATES};
inline constexpr kit::InterfaceDecl RADIO_INTERFACE{{}, interface_tables::RADIO_GATES};
inline constexpr kit::InterfaceDecl AIR_INTERFACE{interface_tables::AIR_PARAMS, interface_tables::AIR_GATES};
inline constexpr kit::InterfaceDecl POSITION_INTERFACE{interface_tables::POSITION_PARAMS, {}};
inline constexpr kit::InterfaceDecl OBSERVER_INTERFACE{};

}  // namespace network

#endif  // ZORVIN_NETWORK_MODULEINTERFACES_H_
