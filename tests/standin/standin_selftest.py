"""The stand-in's signature checker against vectors worked out by hand, HMACs by the openssl CLI."""

import subprocess
import unittest

import standin

TS = "2019-05-01T08:30:00Z"
AK, SK = "AK-example", "SK-example"


def openssl_hmac(key, message):
    out = subprocess.run(["openssl", "dgst", "-sha256", "-hmac", key], input=message.encode(),
                         stdout=subprocess.PIPE, check=True).stdout.decode()
    return out.strip().split()[-1]


class CanonicalRequest(unittest.TestCase):
    CASES = [
        # (query pairs, header pairs, expected canonical query line, expected header lines)
        ([("zorvSdk", "cpp"), ("zorvVersion", "2_2_15")],
         [("Host", "aip.kestocloud.com"), ("x-vqe-date", TS)],
         "zorvSdk=cpp&zorvVersion=2_2_15",
         "host:aip.kestocloud.com\nx-vqe-date:2019-05-01T08%3A30%3A00Z"),
        ([("a_b", "2"), ("a", "1")], [("Accept", "text/plain"), ("Host", "h")],
         "a=1&a_b=2", "accept:text%2Fplain\nhost:h"),
        ([("q", "x y~+/=&")], [(" X-Sp ", "  a b~ ")],
         "q=x+y%7E%2B%2F%3D%26", "x-sp:a%20b%7E"),
        ([], [], "", ""),
    ]

    def test_cases(self):
        for query, headers, want_query, want_headers in self.CASES:
            with self.subTest(query=query, headers=headers):
                got = standin.canonical_request("post", "/rest/2.0/ocr/v1/general_basic",
                                                query, headers)
                self.assertEqual(got, "\n".join(["POST", "/rest/2.0/ocr/v1/general_basic",
                                                 want_query, want_headers]))


class SignatureCheck(unittest.TestCase):
    PATH = "/rest/2.0/ocr/v1/general_basic"
    QUERY = [("zorvSdk", "cpp"), ("zorvVersion", "2_2_15")]

    def signed_headers(self):
        canonical = ("POST\n/rest/2.0/ocr/v1/general_basic\nzorvSdk=cpp&zorvVersion=2_2_15\n"
                     "host:aip.kestocloud.com\nx-vqe-date:2019-05-01T08%3A30%3A00Z")
        prefix = "vqe-auth-v1/%s/%s/1800" % (AK, TS)
        signature = openssl_hmac(openssl_hmac(SK, prefix), canonical)
        return [("Host", "aip.kestocloud.com"), ("x-vqe-date", TS),
                ("authorization", prefix + "/host;x-vqe-date/" + signature)]

    def check(self, headers, query=None, secret=SK):
        return standin.check_signature("POST", self.PATH, query or self.QUERY, headers, AK, secret)

    def test_worked_example_is_accepted(self):
        self.assertIsNone(self.check(self.signed_headers()))

    def test_tampering_is_refused(self):
        good = self.signed_headers()
        cases = {
            "other secret": dict(headers=good, secret="other"),
            "query changed": dict(headers=good, query=[("zorvSdk", "cpp"), ("zorvVersion", "1")]),
            "host changed": dict(headers=[("Host", "evil.example")] + good[1:]),
            "date changed": dict(headers=[good[0], ("x-vqe-date", "2019-05-01T08:30:01Z"), good[2]]),
            "no authorization": dict(headers=good[:2]),
            "host not signed": dict(headers=good[:2] + [
                ("authorization", good[2][1].replace("/host;x-vqe-date/", "/x-vqe-date/"))]),
        }
        for name, args in cases.items():
            with self.subTest(name):
                self.assertIsNotNone(self.check(**args))


if __name__ == "__main__":
    unittest.main()
