// The reading of a server's listing that declares many attributes on its
// root and holds many responses (the shape a hostile server can send): the
// client's list() beside a floor of the same reply fetched and parsed by the
// XML parser alone; then the listing with 100,000 root attributes beside
// the one with none, which stays near 1 when each namespace is resolved
// once rather than looked up through every attribute.
//
//   bench_davreply [RESPONSES]
#include "bench_timing.h"
#include "carddav.h"
#include "servers.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <string>

namespace {

const std::string bookReply =
    multistatus("<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:response>"
                "<d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:addressbook/>"
                "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                "</d:multistatus>");

std::string listing(int responses, int attributes)
{
    // The declaration the lookups need comes after all the others.
    std::string body = "<d:multistatus";
    for (int i = 0; i < attributes; ++i)
        body += " a" + std::to_string(i) + "=\"\"";
    body += " xmlns:d=\"DAV:\">";
    for (int i = 0; i < responses; ++i)
        body += "<d:response><d:href>/book/" + std::to_string(i) +
                ".vcf</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag></d:prop><d:status>HTTP/1.1 200 "
                "OK</d:status></d:propstat></d:response>";
    return multistatus(body + "</d:multistatus>");
}

size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

} // namespace

int main(int argc, char** argv)
{
    const int responses = argc > 1 ? std::atoi(argv[1]) : 300000;
    Runs plain, many;
    for (const int attributes : {0, 1000, 100000}) {
        const std::string reply = listing(responses, attributes);
        const Runs ours = timeRuns(3, [&] {
            CannedServer server({bookReply, reply});
            CardDavClient client("", "");
            DavError error;
            std::vector<CardRef> cards;
            if (!client.open(server.base() + "book/", error) || !client.list(cards, error) ||
                cards.size() != static_cast<size_t>(responses))
                std::fprintf(stderr, "the listing failed: %s\n", error.message.c_str());
        });
        const Runs floor = timeRuns(3, [&] {
            CannedServer server({reply});
            std::string body;
            CURL* c = curl_easy_init();
            curl_easy_setopt(c, CURLOPT_URL, (server.base() + "book/").c_str());
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(c);
            curl_easy_cleanup(c);
            pugi::xml_document doc;
            doc.load_buffer(body.data(), body.size());
        });
        const std::string what = "listing, " + std::to_string(attributes) + " root attributes";
        report(what.c_str(), responses, ours, floor, 0);
        (attributes ? many : plain) = ours;
    }
    report("100,000 root attributes vs none", responses, many, plain, 1.5);
    return 0;
}
