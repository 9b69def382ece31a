// Cluster-registry messages over a TCP port: total length at 0, version 1 at 4,
// and a CRC32 at 10 over the whole message with that field set to 0.
#include "comm_priv.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/utl.h"

extern "C" {

uint32_t
dcrs_msg_get_len(const uint8_t* m)
{
    return cpu_read_4bytes(m);
}
uint16_t
dcrs_msg_get_msg_ver(const uint8_t* m)
{
    return cpu_read_2bytes(m + 4);
}
uint32_t
dcrs_msg_get_crc(const uint8_t* m)
{
    return cpu_read_4bytes(m + 10);
}
void
dcrs_msg_set_crc(uint8_t* m, uint32_t crc)
{
    cpu_write_4bytes(m + 10, crc);
}

int32_t
dcrs_msg_is_valid_version(uint16_t version)
{
    return version == DCRS_MSG_VERSION ? 1 : 0;
}

uint32_t
dcrs_msg_calc_crc(const uint8_t* msg, uint32_t len)
{
    return utl_calc_crc32(msg, len);
}

int32_t
dcrs_msg_is_valid(uint8_t* msg, uint32_t len)
{
    if (len < DCRS_MSG_HDR_LEN || dcrs_msg_get_len(msg) != len ||
        dcrs_msg_is_valid_version(dcrs_msg_get_msg_ver(msg)) != 1) {
        return 0;
    }
    uint32_t stored = dcrs_msg_get_crc(msg);
    dcrs_msg_set_crc(msg, 0);
    uint32_t crc = dcrs_msg_calc_crc(msg, len);
    dcrs_msg_set_crc(msg, stored);
    return crc == stored ? 1 : 0;
}

int32_t
dcrs_msg_send(comm_port* port, uint8_t* msg, uint32_t len)
{
    if (len < DCRS_MSG_HDR_LEN) {
        return 0;
    }
    dcrs_msg_set_crc(msg, 0);
    dcrs_msg_set_crc(msg, dcrs_msg_calc_crc(msg, len));
    return comm_inet_msg_send(port, msg, len);
}

int32_t
dcrs_msg_recv(xqenv* env, comm_port* port, uint8_t** buf, uint32_t buf_size, uint32_t* len)
{
    if (comm_inet_msg_recv_for_ecs(env, nullptr, port, DCRS_MSG_HDR_LEN, len, buf, buf_size) != 1) {
        return 0;
    }
    return dcrs_msg_is_valid(*buf, *len);
}

}  // extern "C"
