/* The RDMA transport inside the communication layer: the function table of the
 * verbs and connection-manager libraries (loaded at run time, never linked), the
 * process context, the resources of one connection and a listener. Messages
 * travel as SEND-with-immediate (the immediate value is the length in network
 * order) on a reliable-connected queue pair. */
#ifndef XQ_COMM_RDMA_INT_H
#define XQ_COMM_RDMA_INT_H

#include <infiniband/verbs.h>
#include <rdma/rdma_cma.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "xq/comm.h"
#include "xq/elog.h"
#include "xq/os.h"

extern "C" {

/* The 37 slots in table order; slots 2, 3, 6 and 11 are the verbs library's
 * inline operations, which call through the device context's operation table. */
struct comm_rdma_funs {
    void* cm_lib; /* 0 */
    void* verbs_lib; /* 1 */
    int (*post_recv)(struct ibv_qp* qp, struct ibv_recv_wr* wr, struct ibv_recv_wr** bad);
    int (*post_send)(struct ibv_qp* qp, struct ibv_send_wr* wr, struct ibv_send_wr** bad);
    struct ibv_mr* (*reg_mr)(struct ibv_pd* pd, void* addr, size_t length, int access);
    int (*dereg_mr)(struct ibv_mr* mr);
    int (*poll_cq)(struct ibv_cq* cq, int n, struct ibv_wc* wc);
    struct ibv_pd* (*alloc_pd)(struct ibv_context* ctx);
    int (*dealloc_pd)(struct ibv_pd* pd);
    struct ibv_cq* (*create_cq)(struct ibv_context* ctx, int cqe, void* cq_context,
                                struct ibv_comp_channel* channel, int comp_vector);
    int (*destroy_cq)(struct ibv_cq* cq);
    int (*req_notify_cq)(struct ibv_cq* cq, int solicited_only);
    struct ibv_comp_channel* (*create_comp_channel)(struct ibv_context* ctx);
    int (*destroy_comp_channel)(struct ibv_comp_channel* channel);
    int (*get_cq_event)(struct ibv_comp_channel* channel, struct ibv_cq** cq, void** cq_context);
    void (*ack_cq_events)(struct ibv_cq* cq, unsigned int n);
    const char* (*wc_status_str)(enum ibv_wc_status status);
    struct ibv_device** (*get_device_list)(int* n);
    const char* (*get_device_name)(struct ibv_device* device);
    struct ibv_context* (*open_device)(struct ibv_device* device);
    int (*query_device)(struct ibv_context* ctx, struct ibv_device_attr* attr);
    int (*create_qp)(struct rdma_cm_id* id, struct ibv_pd* pd, struct ibv_qp_init_attr* attr);
    void (*destroy_qp)(struct rdma_cm_id* id);
    int (*create_id)(struct rdma_event_channel* channel, struct rdma_cm_id** id, void* context,
                     enum rdma_port_space ps);
    int (*destroy_id)(struct rdma_cm_id* id);
    int (*resolve_addr)(struct rdma_cm_id* id, struct sockaddr* src, struct sockaddr* dst,
                        int timeout_ms);
    int (*resolve_route)(struct rdma_cm_id* id, int timeout_ms);
    int (*connect)(struct rdma_cm_id* id, struct rdma_conn_param* param);
    int (*disconnect)(struct rdma_cm_id* id);
    int (*bind_addr)(struct rdma_cm_id* id, struct sockaddr* addr);
    int (*listen)(struct rdma_cm_id* id, int backlog);
    int (*accept)(struct rdma_cm_id* id, struct rdma_conn_param* param);
    int (*get_cm_event)(struct rdma_event_channel* channel, struct rdma_cm_event** event);
    int (*ack_cm_event)(struct rdma_cm_event* event);
    const char* (*event_str)(enum rdma_cm_event_type event);
    struct rdma_event_channel* (*create_event_channel)(void);
    void (*destroy_event_channel)(struct rdma_event_channel* channel);
};

struct rdma_ctx {
    struct ibv_context* verbs; /* the device context of every connection */
    struct ibv_pd* pd;
    struct rdma_event_channel* cm_channel; /* client connects */
    volatile int32_t cm_exit; /* 1 asks the connection-manager thread to end */
    os_event2 cm_event; /* set when that thread has ended */
    os_mutex2 mutex; /* level -51: verbs and pd */
    /* Held by the connection-manager thread while it handles an event, and taken to
     * detach a connection's resources from its id before they are freed, so a late
     * event never reaches freed resources. */
    os_mutex2 conn_mutex;
    uint32_t max_send_wr, max_recv_wr, cq_mod, block_size, max_inline;
};

/* A slot of the receive buffer: block address, received length (0: empty) and
 * the offset read so far. */
struct comm_rdma_slot {
    uint8_t* addr;
    volatile int32_t len;
    volatile int32_t off;
};

/* What to release when a send has completed. */
struct comm_rdma_ring_entry {
    void* obj;
    uint8_t type;
};

struct rdma_conn {
    struct ibv_pd* pd;
    struct rdma_cm_id* cm_id;
    struct ibv_qp* qp;
    struct ibv_cq* send_cq;
    struct ibv_cq* recv_cq;
    struct ibv_comp_channel* send_channel;
    struct ibv_comp_channel* recv_channel;
    int32_t send_signaled;
    uint32_t send_cq_poll_cnt;
    uint8_t* recv_raw;
    uint8_t* recv_buf;
    uint32_t recv_buf_len;
    uint32_t block_size;
    struct ibv_mr* recv_mr;
    uint32_t max_send_wr;
    uint32_t cq_mod;
    uint64_t send_num;
    comm_rdma_ring_entry* msg_ring;
    uint32_t max_inline;
    uint32_t max_recv_wr;
    uint64_t recv_cnt;
    uint64_t copy_rcnt;
    comm_rdma_slot* recv_slots;
    uint32_t err_code;
    uint32_t type;
    volatile int32_t connected;
    os_event2 event;
};

struct rdma_lsnr {
    struct rdma_cm_id* cm_id;
    struct rdma_event_channel* channel;
    volatile int32_t running;
    volatile int32_t exit;
    uint32_t type;
};

extern comm_rdma_funs g_rdma_funs;
extern rdma_ctx* g_rdma_ctx;

/* A failure text: to the standard error stream, and to the event log at level 3
 * when report is 1. */
__attribute__((format(printf, 2, 3))) static inline void
comm_rdma_say(int32_t report, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    fputs(text, stderr);
    if (report == 1) {
        elog_report_ex(ELOG_WARNING, "%s", text);
    }
}

#define COMM_RDMA_ERR_REG_MR 2035
#define COMM_RDMA_PORT_SPACE_TCP 0x106
#define COMM_RDMA_ROUTE_MS 500

}  // extern "C"

#endif
