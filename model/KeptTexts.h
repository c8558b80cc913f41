// Texts the model writes that read oddly and stay exactly as they are:
// stored outputs and researchers' scripts match them byte for byte.
#ifndef ZORVIN_MODEL_KEPTTEXTS_H_
#define ZORVIN_MODEL_KEPTTEXTS_H_

namespace model::kept {

// The Air's neighbourhood report: "CONECTED" with one N.
inline constexpr const char* CONNECTED_WITH_ALL = "CONECTED WITH ALL OTHER NODES;\n";
inline constexpr const char* NOT_CONNECTED_WITH_ALL = "*NOT* CONECTED WITH ALL OTHER NODES;\n";
// The Air's check of its parent names a cast the check does not make.
inline constexpr const char* AIR_PARENT_IS_NODE = "dynamic_cast<Node *>(ourNode) != NULL";
// The placement failure names the minimum distance as a constant, though it
// is lowered while the placement goes on.
inline constexpr const char* PLACEMENT_FAILED = "FAIL_MIN_DIST < MINIMUM_DISTANCE";
// The Radio's two receiving-state checks: the same condition, spaced
// differently, at the end of a carrier and at the end of carrier sensing.
inline constexpr const char* RECEIVING_AT_CARRIER_OFF = "state==RADIO_STATE_RX || state == RADIO_STATE_RX_MODE";
inline constexpr const char* RECEIVING_AT_SENSE_DONE = "state==RADIO_STATE_RX || state==RADIO_STATE_RX_MODE";

}  // namespace model::kept

#endif  // ZORVIN_MODEL_KEPTTEXTS_H_
