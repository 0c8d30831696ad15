#pragma once
// The link server's insides, shared by the files of its phases: the glue that starts and stops it
// (http.cpp), the sweep of the connections' deadlines (http_sweep.cpp), the listener's and the
// waits' loops (http_loops.cpp) and the handling of requests on libmicrohttpd's thread
// (http_requests.cpp). Private to those files.

#include <microhttpd.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/link/admission.hpp"
#include "app/link/first_heads.hpp"
#include "app/link/http.hpp"
#include "core/clock.hpp"

namespace tovik_sf_lib::link::http {

// An answer written straight to the socket, where libmicrohttpd cannot queue one: to a first request
// before the connection has a place, and in the middle of a body.
void write_answer(int fd, const Routes& routes, const Request& request, Response response);

struct Server::Impl {
  Impl(Routes r, const Limits& l) : routes(std::move(r)), limits(l), places(l) {}

  // One request, libmicrohttpd's per-request context.
  struct Call {
    std::shared_ptr<Conn> conn;
    Request request;
    std::optional<Response> ready;  // the answer to give once resumed
    bool drop = false;              // once resumed: close without an answer
  };

  Routes routes;
  Limits limits;
  tovik_sf_core::clock::Clock* clock = nullptr;
  int listen_fd = -1;
  int stop_fd = -1;
  // Written when a connection closes while the listener waits for room under the descriptor cap.
  int wake_fd = -1;
  bool waiting_for_room = false;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> stopping = false;
  std::thread listener;
  std::jthread waiter;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::condition_variable_any waits_changed;
  Admission places;  // the connections and their places
  std::multimap<tovik_sf_core::clock::Clock::SteadyTime, std::shared_ptr<Conn>> waits;  // by time
  // What the wait loop sleeps until, and how to wake it for a sooner one.
  tovik_sf_core::clock::Clock::SteadyTime sleeping_until = tovik_sf_core::clock::Clock::SteadyTime::max();
  std::stop_source sooner;
  std::size_t workers = 0;
  bool listener_done = false;

  // Hands the connection to libmicrohttpd once its first head has passed; it reads the head
  // again, which was only looked at.
  void hand_over(int fd, const sockaddr_storage& peer, socklen_t size);

  // Connections awaiting their first request, or a place once it came; the listener's alone.
  std::optional<FirstHeads> heads;

  static void resume_all(const std::vector<MHD_Connection*>& resume);

  // The phase sweep (http_sweep.cpp).
  // Shuts down what is past its time; under the lock.
  void sweep(std::vector<MHD_Connection*>& resume);

  // The loops: the listener's and the waits' (http_loops.cpp).
  // Gives places to the connections whose first request came, and hands those placed over.
  void place_ready(std::vector<MHD_Connection*>& resume);

  void listen_loop();

  // Resumes parked answers once their time has come, the soonest first.
  void wait_loop(std::stop_token stop);

  // Request handling: libmicrohttpd's callbacks, on its thread (http_requests.cpp).

  static void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                            MHD_ConnectionNotificationCode code);

  static void on_completed(void* cls, MHD_Connection*, void** request_context, MHD_RequestTerminationCode);

  static MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char* version, const char* upload_data, std::size_t* upload_size,
                               void** request_context);

  std::shared_ptr<Conn> conn_of(MHD_Connection* connection);

  MHD_Result handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
                    const char* upload_data, std::size_t* upload_size, void** request_context);

  // The answer to a request whose body is not read (or not all of it): written here, since
  // libmicrohttpd takes no answer in the middle of a body; then the connection lingers, what the
  // peer still sends read and dropped, so that it reads the answer instead of a reset.
  MHD_Result refuse(MHD_Connection* connection, Call& call, Response response);

  // Why a connection has no place: its address holds as many as it may, or every place is taken.
  HeadFault no_place(bool own_address) const;

  Response too_large() const;

  // Parks the connection: libmicrohttpd stops serving it until it is resumed. `then` runs under the
  // lock once it is marked parked, to hand it to whoever resumes it (or to unpark it again).
  template <typename Then>
  MHD_Result park(MHD_Connection* connection, Conn& conn, Phase phase, Then then);

  MHD_Result deliver(MHD_Connection* connection, Call& call, Response response);

  // A parked request's command, on a worker of its own; its answer is given once resumed.
  void work(Call& call, const std::function<Response()>& later);

  MHD_Result queue(MHD_Connection* connection, Call& call, Response response, bool close);
};

}  // namespace tovik_sf_lib::link::http
