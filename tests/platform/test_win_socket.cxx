/*
 * Checks that the Winsock names in win_socket.h map onto POSIX sockets: the error codes are errno
 * values, and ioctlsocket switches O_NONBLOCK.
 */
#include "win_socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>

TEST(WinSocket, ErrorNamesAreTheLinuxCodes) {
  EXPECT_EQ(WSAEWOULDBLOCK, EWOULDBLOCK);
  EXPECT_EQ(WSAEINPROGRESS, EINPROGRESS);
  EXPECT_EQ(WSAEINTR, EINTR);
  EXPECT_EQ(INVALID_SOCKET, static_cast<SOCKET>(-1));
}

TEST(WinSocket, NonBlockingSwitchAndLastError) {
  WSADATA data{};
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  // MAKEWORD(2, 0) puts 2 in the low byte, so the version read back is 0x0002.
  EXPECT_EQ(data.wVersion, 0x0002);
  SOCKET s = static_cast<SOCKET>(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_NE(s, INVALID_SOCKET);
  unsigned long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  EXPECT_TRUE(fcntl(static_cast<int>(s), F_GETFL) & O_NONBLOCK);

  char byte;
  EXPECT_EQ(::recv(static_cast<int>(s), &byte, 1, 0), -1);
  EXPECT_EQ(WSAGetLastError(), ENOTCONN);

  unsigned long off = 0;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &off), 0);
  EXPECT_FALSE(fcntl(static_cast<int>(s), F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(closesocket(s), 0);
  // The descriptor is closed, so ioctlsocket fails and EBADF is the last error.
  EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), EBADF);
  EXPECT_EQ(WSACleanup(), 0);
}
