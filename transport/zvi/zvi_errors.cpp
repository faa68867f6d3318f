// The table of result codes and texts.
#include "transport/zvi/zvi_errors.h"

#include <cstring>

#include "support/util/safe_string.h"
#include "transport/zvi/zvi_api.h"

namespace {

struct Entry {
    int code;
    const char* text;
};

constexpr Entry kTexts[] = {
    {0, "[ZVI]成功."},
    {-1, "[ZVI]失败."},
    {-2, "[ZVI]通讯超时."},
    {-3, "[ZVI]无法和服务器建立连接[C]，请检查服务器的IP和端口号."},
    {-4, "[ZVI]发送数据出错."},
    {-5, "[ZVI]接收数据出错."},
    {-6, "[ZVI]内部错误，没有结果."},
    {-11, "[ZVI]无法和服务器正常通讯[E]，请检查服务器的IP和端口号."},
    {-12, "[ZVI]无法和服务器正常通讯[L]，请检查服务器的IP和端口号."},
    {-14, "[ZVI]调用参数错误."},
    {-15, "[ZVI]已经初始化过了."},
    {-16, "[ZVI]初始化错误."},
    {-17, "[ZVI]接口还没有初始化."},
    {-18, "[ZVI]接口启动失败."},
    {-19, "[ZVI]接口停止失败."},
    {-20, "[ZVI]和服务器的连接还未建立，无法执行命令."},
    {-21, "[ZVI]接口已经启动了."},
    {-22, "[ZVI]定义了回调函数，无法通过API接收推送数据."},
    {-23, "[ZVI]无法创建连接的socket套接字，连接失败."},
    {-24, "[ZVI]无法解析域名，请检查服务器地址设置是否正确，连接失败."},
    {-25, "[ZVI]SOCKS代理不支持域名，连接失败."},
    {-26, "[ZVI]无法连接SOCKS代理服务器，可能SOCKS代理服务器没开或者设置错误，连接失败."},
    {-27, "[ZVI]无法向SOCKS代理服务器发送数据，连接失败."},
    {-28, "[ZVI]无法从SOCKS代理服务器接收数据，连接失败."},
    {-29, "[ZVI]SOCKS代理服务器密码校验失败，连接失败."},
    {-30, "[ZVI]服务器拒绝连接，可能服务器没开或者端口号设置不对，连接失败."},
    {-31, "[ZVI]服务器没有找到，可能是服务器地址设置错误，连接超时."},
    {-32, "[ZVI]没有能够到达服务器的路由，可能本地网络设置有问题，连接失败."},
    {-33, "[ZVI]无法连接HTTP代理服务器，可能HTTP代理服务器没开或者设置错误，连接失败."},
    {-34, "[ZVI]无法向HTTP代理服务器发送数据，连接失败."},
    {-35, "[ZVI]无法从HTTP代理服务器接收数据，连接失败."},
    {-36, "[ZVI]HTTP代理服务器密码校验失败，连接失败."},
    {-100, "[ZVI]系统错误，连接号越界，无法进行操操作."},
    {-1000, "[ZVI]检查到退出信号1."},
    {-1001, "[ZVI]检查到退出信号2."},
};

}  // namespace

const char* ZviErrorText(int code) {
    for (const Entry& e : kTexts)
        if (e.code == code) return e.text;
    return kTexts[1].text;  // "[ZVI]失败."
}

int ZVI_GetErrorMsg_MDV3N(int code, char* buf, int size) {
    if (buf == nullptr || size < 1) return kZviBadArgument;
    CopyBounded(buf, ZviErrorText(code), static_cast<size_t>(size));
    return code;
}
